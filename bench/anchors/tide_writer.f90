! The Fortran anchor of tidegen's worst dialog case: the same nine tide files (21000 lines of
! F10.6, F12.4 and CR LF each), written with Fortran's formatted output from the values read
! beforehand (an unformatted stream of 8-byte reals: for each file, time and value per line).
!   tide_writer VALUES NLINES OUT1 ... OUT9
program tide_writer
  implicit none
  integer, parameter :: dp = kind(1.0d0)
  integer :: nlines, nfiles, f, k, u
  character(len=4096) :: arg
  real(dp), allocatable :: v(:, :, :)
  nfiles = command_argument_count() - 2
  call get_command_argument(2, arg)
  read (arg, *) nlines
  allocate (v(2, nlines, nfiles))
  call get_command_argument(1, arg)
  open (newunit=u, file=trim(arg), access='stream', form='unformatted', status='old')
  read (u) v
  close (u)
  do f = 1, nfiles
    call get_command_argument(2 + f, arg)
    open (newunit=u, file=trim(arg), form='formatted', status='replace')
    do k = 1, nlines
      write (u, '(F10.6,F12.4,A)') v(1, k, f), v(2, k, f), achar(13)
    end do
    close (u)
  end do
end program tide_writer
